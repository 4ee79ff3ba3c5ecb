import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles.css';
import { App, firstViewCode } from './shell';

const container = document.getElementById('root');
if (!container) throw new Error('Root element #root not found');
// The page's static first view (index.html) shows the workspace's frame meanwhile; this render replaces it.
void firstViewCode().then(() =>
  createRoot(container).render(
    <StrictMode>
      <App />
    </StrictMode>,
  ),
);
