// What the shell area offers the other areas.
export { default as App } from './App';
export { firstViewCode } from './panels';
