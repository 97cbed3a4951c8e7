// Placeholder until the asset provider lands.
