// The INI store.
