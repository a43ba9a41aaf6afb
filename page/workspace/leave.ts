/**
 * The question asked before the open project is left (New, opening another project) while it has
 * changes not saved: Save, Don't Save or Cancel, in the page's leave dialog.
 */
import type { Documents } from './documents';

export function leaveQuestion(project: string): string {
  return `Do you want to save the changes you made to “${project}”?`;
}

/** Asks before the project `documents` hold is left; true to go on (saved, or its changes dropped). */
export async function confirmLeave(documents: Pick<Documents, 'editedProject' | 'save'>): Promise<boolean> {
  const project = documents.editedProject();
  if (project === null) return true;
  const dialog = document.getElementById('leave-dialog') as HTMLDialogElement;
  document.getElementById('leave-question')!.textContent = leaveQuestion(project);
  dialog.returnValue = '';
  const answer = await new Promise<string>((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue), { once: true });
    dialog.showModal();
  });
  if (answer === 'save') {
    await documents.save();
    return documents.editedProject() === null;
  }
  return answer === 'discard';
}
