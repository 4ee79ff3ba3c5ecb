// TypeScript is run after its type syntax is removed (sucrase, loaded on first use). Line numbers are
// kept, so engine messages still point at the user's lines.

export async function stripTypes(
  code: string,
): Promise<{ code: string; error?: undefined } | { code?: undefined; error: string }> {
  try {
    const { transform } = await import('sucrase');
    return { code: transform(code, { transforms: ['typescript'], disableESTransforms: true }).code };
  } catch (err) {
    const message = err instanceof Error ? err.message : String(err);
    return { error: `TypeScript could not be read: ${message}` };
  }
}
