// What the nosql area takes from the other areas, each through its index.
export { type ConnectionProfile, type RedisInfoReply, type RedisKeyEntry, backendApi, requirePin } from '../core';
export { DialogFrame } from '../core';
