// The query reply Worker: fetches a run's reply and parses it here, off the page's thread, then hands
// it over as compact tables and slices (see replyProtocol).
import { answerRequest, type ReplyMessage, type ReplyRequest } from './replyProtocol';

const scope = self as unknown as {
  postMessage(message: ReplyMessage, transfer: Transferable[]): void;
  onmessage: ((event: MessageEvent<ReplyRequest>) => void) | null;
};

scope.onmessage = (event) => {
  void answerRequest(event.data, (message, transfer) => scope.postMessage(message, transfer ?? []));
};
