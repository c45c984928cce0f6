// Placeholder: the front-end has not been built into this program.
