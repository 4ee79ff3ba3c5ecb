import { render } from '@testing-library/react';
import { afterEach, describe, expect, test } from 'vitest';
import { useReleaseSelectionOnUnmount } from './releaseSelection';

afterEach(() => document.getSelection()?.removeAllRanges());

/** Selects the text of the element with `id`, as a user's click into an editor leaves a caret there. */
function selectIn(id: string) {
  const range = document.createRange();
  range.selectNodeContents(document.getElementById(id)!.firstChild!);
  document.getSelection()!.removeAllRanges();
  document.getSelection()!.addRange(range);
}

function Tab({ id }: { id: string }) {
  const ref = useReleaseSelectionOnUnmount<HTMLDivElement>();
  return (
    <div ref={ref}>
      <p id={id}>text of {id}</p>
    </div>
  );
}

describe('a closed view takes the document selection with it', () => {
  test.each([
    { selected: 'closing', cleared: true },
    { selected: 'staying', cleared: false },
    { selected: 'outside', cleared: false },
  ])('selection in $selected: cleared $cleared', ({ selected, cleared }) => {
    const outside = document.createElement('p');
    outside.id = 'outside';
    outside.textContent = 'outside any tab';
    document.body.append(outside);
    const staying = render(<Tab id="staying" />);
    const closing = render(<Tab id="closing" />);
    selectIn(selected);
    const before = document.getSelection()!.anchorNode;
    closing.unmount();
    const selection = document.getSelection()!;
    if (cleared) {
      expect(selection.rangeCount).toBe(0);
    } else {
      expect(selection.anchorNode).toBe(before);
      expect(selection.anchorNode!.isConnected).toBe(true);
    }
    staying.unmount();
    outside.remove();
  });
});
