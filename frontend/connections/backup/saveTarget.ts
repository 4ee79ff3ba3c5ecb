// Stand-in for the shared save-target helper until it lands in core: native dialog inside the host,
// a download elsewhere.
import { backendApi } from '../../core/api';
import { isHostRuntime } from '../../core/hostShell';

export interface SaveTarget {
  filename: string;
  filePath?: string;
  writeText: (text: string) => Promise<void>;
}

export async function pickSaveTarget(name: string, _ext: string, mime = 'text/plain'): Promise<SaveTarget | null> {
  if (isHostRuntime()) {
    const path = await backendApi.pickSaveFileNative(name);
    if (!path) return null;
    const segment = path.split(/[\\/]/).pop() || name;
    return {
      filename: segment,
      filePath: path,
      writeText: async (text) => {
        await backendApi.writeFileContentNative(path, text);
      },
    };
  }
  return {
    filename: name,
    writeText: async (text) => {
      const url = URL.createObjectURL(new Blob([text], { type: mime }));
      const a = document.createElement('a');
      a.href = url;
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 1000);
    },
  };
}
