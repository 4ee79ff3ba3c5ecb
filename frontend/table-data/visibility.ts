// Every tab stays mounted; a hidden tab's panel sits inside an element with the hidden attribute.
// Window-level keys act only in the panel the user can see.
export function isInsideHiddenPanel(el: Element): boolean {
  return el.closest('[hidden]') !== null;
}
