// The conversion code, loaded apart from the page's start: it is a large part of the page and
// nothing shown at start needs it. It loads on its first use, or once the first result is shown.

export type ConvertModule = typeof import('./index');

/** Hands out the conversion code: at once once it has loaded, else through a promise. */
export interface ConvertLoader {
  loaded(): ConvertModule | null;
  load(): Promise<ConvertModule>;
}

/** A loader over `load`, which is asked again after a failure. */
export function convertLoader(load: () => Promise<ConvertModule>): ConvertLoader {
  let module: ConvertModule | null = null;
  let loading: Promise<ConvertModule> | null = null;
  return {
    loaded: () => module,
    load() {
      loading ??= load().then(
        (loaded) => (module = loaded),
        (error: unknown) => {
          loading = null;
          throw error;
        },
      );
      return loading;
    },
  };
}

/** The page's one copy of the conversion code. */
export const pageConvert: ConvertLoader = convertLoader(() => import('./index'));

/** Runs `then` with the conversion code: at once when it has loaded, else once it has (a failure is logged). */
export function withConvert(then: (convert: ConvertModule) => void, loader: ConvertLoader = pageConvert): void {
  const loaded = loader.loaded();
  if (loaded) then(loaded);
  else loader.load().then(then, (error: unknown) => console.error(error));
}
