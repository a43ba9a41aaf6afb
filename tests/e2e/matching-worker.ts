// Talks to the page's matching worker in the running program: a fresh worker gets the requests,
// and every message it sends is collected until each request has its answer.
import type { WebDriver } from 'selenium-webdriver';

export type WorkerMessage = { id: number } & Record<string, unknown>;

/** Posts requests to a fresh matching worker; fails when the worker errs or does not answer within 60 s. */
export async function exchangeWithWorker(driver: WebDriver, requests: object[]): Promise<WorkerMessage[]> {
  const answer = (await driver.executeAsyncScript(
    `const [requests, done] = arguments;
     const worker = new Worker('matching-worker.js', { type: 'module' });
     const messages = [];
     const waiting = new Set(requests.map((r) => r.id));
     const timer = setTimeout(() => { worker.terminate(); done({ timedOut: messages }); }, 60000);
     worker.onerror = (event) => { clearTimeout(timer); done({ workerError: String(event.message) }); };
     worker.onmessage = (event) => {
       messages.push(event.data);
       if ('ok' in event.data) waiting.delete(event.data.id);
       if (waiting.size === 0) { clearTimeout(timer); worker.terminate(); done(messages); }
     };
     for (const request of requests) worker.postMessage(request);`,
    requests,
  )) as WorkerMessage[] | { timedOut: WorkerMessage[] } | { workerError: string };
  if (!Array.isArray(answer)) throw new Error(`the worker did not answer: ${JSON.stringify(answer).slice(0, 500)}`);
  return answer;
}
