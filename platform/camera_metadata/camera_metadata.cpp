// Replaced by the metadata library implementation.
