// Keeps a layer library linkable while it has no units of its own yet.
