// The inspector's statement in a read-only SQL editor. Kept out of the start chunk with the editor library: the
// inspector loads it when it first shows a table's statement.
import CodeMirror from '@uiw/react-codemirror';
import { sql } from '@codemirror/lang-sql';
import { EditorView } from '@codemirror/view';
import { readableHighlight } from './deps';

const editorFont = EditorView.theme({
  '&': { fontSize: '12px', height: '100%' },
  '.cm-content, .cm-scroller': { fontFamily: '"SF Mono", Menlo, Monaco, Consolas, monospace' },
});
const extensions = [
  sql(),
  EditorView.lineWrapping,
  editorFont,
  EditorView.contentAttributes.of({ 'aria-label': 'Table DDL' }),
  readableHighlight,
];
// Module constants: the editor rebuilds its whole configuration whenever one of these arrives as a new object.
const basicSetup = {
  lineNumbers: false,
  foldGutter: false,
  highlightActiveLine: false,
  highlightActiveLineGutter: false,
};

export default function DdlText({ text, dark }: { text: string; dark: boolean }) {
  return (
    <CodeMirror
      value={text}
      editable={false}
      readOnly
      theme={dark ? 'dark' : 'light'}
      extensions={extensions}
      basicSetup={basicSetup}
      height="100%"
    />
  );
}
