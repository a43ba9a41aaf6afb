/** A lint finding as the pattern editor shows it. */
export interface LintMark {
  start: number;
  end: number;
  message: string;
  severity: 'error' | 'warning';
  unfinished?: boolean;
}
