// The translator.
