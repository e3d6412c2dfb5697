// Replaced by the note and scale model.
