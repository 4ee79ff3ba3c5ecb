// Placeholder root: replaced by the workspace shell.
export default function App() {
  return (
    <div className="flex h-screen items-center justify-center" data-testid="app-root">
      <img src="./logo.png" alt="" className="h-16 w-16" />
      <h1 className="ml-4 text-2xl font-semibold">ZorvaSQL Studio</h1>
    </div>
  );
}
