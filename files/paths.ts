// Paths as the page writes them: their last part, and a folder joined with relative parts.

/** The last part of a path, split on "/" and "\" with empty parts dropped, or the path itself. */
export function baseName(path: string): string {
  const parts = path.split(/[\\/]/).filter((part) => part !== '');
  return parts.length > 0 ? parts[parts.length - 1] : path;
}

/** `folder` joined with the parts of `relative` (split on "/"). */
export function joinPath(folder: string, ...relative: string[]): string {
  const parts = relative.flatMap((part) => part.split('/')).filter((part) => part !== '');
  const base = folder.replace(/\/+$/, '');
  return parts.length === 0 ? folder : `${base}/${parts.join('/')}`;
}
