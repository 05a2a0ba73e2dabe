// Replaced by the tag table.
