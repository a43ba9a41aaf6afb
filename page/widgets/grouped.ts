// The counts and lists in English words, which the views share with the floor below them.
export { countOf, grouped, inWords } from '../../workbench/grouped';
