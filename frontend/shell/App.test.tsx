import { render, screen } from '@testing-library/react';
import { expect, test } from 'vitest';
import App from './App';

test('root component mounts', () => {
  render(<App />);
  expect(screen.getByTestId('app-root')).toHaveTextContent('ZorvaSQL Studio');
});
