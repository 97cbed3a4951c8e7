// Placeholder until the page's network code lands.
