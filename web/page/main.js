import { Start } from './page.js';

Start();
