// The page's main module: page state, bridge calls and every view. (Being written.)
import * as lib from './lib.js';

export const state = { installed: lib.loadInstalled() };
