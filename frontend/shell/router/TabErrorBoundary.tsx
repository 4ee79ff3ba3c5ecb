import { Component, type ErrorInfo, type ReactNode } from 'react';
import { AlertTriangle } from 'lucide-react';

interface Props {
  fallbackTitle?: string;
  children?: ReactNode;
}

interface State {
  hasError: boolean;
  error: unknown;
}

/** Contains a panel's rendering failure so the other tabs and the shell stay usable. */
export class TabErrorBoundary extends Component<Props, State> {
  state: State = { hasError: false, error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { hasError: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('Uncaught component error:', error, info.componentStack);
  }

  private retry = () => this.setState({ hasError: false, error: null });

  render() {
    if (!this.state.hasError) return this.props.children;
    const message =
      this.state.error instanceof Error && this.state.error.message
        ? this.state.error.message
        : 'An unexpected error occurred while rendering.';
    return (
      <div className="flex h-full w-full items-center justify-center bg-[#1e1e20] p-6" role="alert">
        <div className="flex w-full max-w-[560px] flex-col items-center gap-3 rounded-xl border border-red-500/40 bg-red-500/10 p-6 text-center">
          <AlertTriangle size={28} color="#ef4444" />
          <h2 className="text-[15px] font-bold text-[#ef4444]">
            {this.props.fallbackTitle || 'Component Render Error'}
          </h2>
          <pre className="max-w-full whitespace-pre-wrap break-words font-mono text-[12px] text-gray-400">
            {message}
          </pre>
          <button type="button" className="mac-button-secondary" onClick={this.retry}>
            Retry
          </button>
        </div>
      </div>
    );
  }
}
