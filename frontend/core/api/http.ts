import type { ApiExecuteRequest, ApiExecuteResponse } from '../types';
import { post } from './request';

export const httpApi = {
  executeHttpRequest: (request: ApiExecuteRequest) => post<ApiExecuteResponse>('/http/execute', request),
};
