// The shared backend layer: the request function, the success tests and the console-line convention.
export { apiHeaders, apiRequest, apiSend, apiUrl, isOpenEndpoint } from './request'
export type { ApiMethod, ApiReply, ApiRequestOptions } from './request'
export { hasField, isOkReply, isRecord, isSuccessReply, isSuccessStatus, messageOf } from './replies'
export { errorText, logFailure } from './log'
