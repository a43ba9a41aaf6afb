// The one window API that the floors below workbench/ name and a worker's library lacks: the page's
// local storage, which files/library.ts reads where it is there (in a worker it is not). Declared as
// the DOM's library declares it, so that the DOM-free check of workbench/ (tsconfig.workbench.json)
// reads the same code the page's check does.
interface Storage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

declare var localStorage: Storage;
