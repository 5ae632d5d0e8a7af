// The watermark engine: placement, compositing, text, logo, hidden text and EXIF.
