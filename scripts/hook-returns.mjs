// Lists the front end's hooks (use* functions outside tests) that hand back more than a given number of values:
// the keys of the object literals they return. Usage: node scripts/hook-returns.mjs [limit, default 10]
import fs from 'node:fs';
import path from 'node:path';
import ts from 'typescript';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..', 'frontend');
const limit = Number(process.argv[2] ?? 10);

function sources(dir, out = []) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    if (e.name === 'node_modules') continue;
    const p = path.join(dir, e.name);
    if (e.isDirectory()) sources(p, out);
    else if (/\.(ts|tsx)$/.test(e.name) && !/\.test\./.test(e.name)) out.push(p);
  }
  return out;
}

/** The most keys of any object literal the hook's own body returns (nested functions are theirs). */
function returnedKeys(body) {
  if (ts.isObjectLiteralExpression(body)) return body.properties.length;
  let most = 0;
  const visit = (n) => {
    if (n !== body && ts.isFunctionLike(n)) return;
    if (ts.isReturnStatement(n) && n.expression && ts.isObjectLiteralExpression(n.expression)) {
      most = Math.max(most, n.expression.properties.length);
    }
    ts.forEachChild(n, visit);
  };
  visit(body);
  return most;
}

const hooks = [];
for (const file of sources(root)) {
  const sf = ts.createSourceFile(file, fs.readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true);
  const visit = (node) => {
    let name = null;
    let body = null;
    if (ts.isFunctionDeclaration(node) && node.name && node.body) [name, body] = [node.name.text, node.body];
    const init = ts.isVariableDeclaration(node) ? node.initializer : undefined;
    if (init && ts.isIdentifier(node.name) && (ts.isArrowFunction(init) || ts.isFunctionExpression(init))) {
      [name, body] = [node.name.text, init.body];
    }
    if (name && body && /^use[A-Z]/.test(name)) hooks.push([returnedKeys(body), name, path.relative(root, file)]);
    ts.forEachChild(node, visit);
  };
  visit(sf);
}
const over = hooks.filter(([n]) => n > limit).sort((a, b) => b[0] - a[0]);
console.log(`${hooks.length} hooks, ${over.length} return more than ${limit} values`);
for (const row of over) console.log(row.join('\t'));
