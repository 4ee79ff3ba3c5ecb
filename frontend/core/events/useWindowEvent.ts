import { useEffect, useRef } from 'react';
import { listen, type WindowEventDetailMap, type WindowEventName } from './names';

/** Subscribes to a window event for the component's lifetime; always calls the latest handler. */
export function useWindowEvent<N extends WindowEventName>(
  name: N,
  handler: (detail: WindowEventDetailMap[N]) => void,
): void {
  const ref = useRef(handler);
  useEffect(() => {
    ref.current = handler;
  });
  useEffect(() => listen(name, (detail) => ref.current(detail)), [name]);
}
