// The forum's requests. Ids go into the paths as they come; the two list requests spell their page size
// differently, as the backend expects.
import { apiRequest, apiSend, type ApiReply } from '../../api'
import type { ForumId } from './records'

export const THREADS_PER_PAGE = 20
export const POSTS_PER_PAGE = 15

export function fetchForumIndex(token: string | null): Promise<ApiReply> {
  return apiRequest('/forum', { token })
}

export function fetchThreads(token: string | null, subsectionId: ForumId): Promise<ApiReply> {
  return apiRequest(`/forum/subsections/${subsectionId}/threads?perPage=${THREADS_PER_PAGE}&page=1`, { token })
}

export function fetchThread(token: string | null, threadId: ForumId): Promise<ApiReply> {
  return apiRequest(`/forum/threads/${threadId}?per_page=${POSTS_PER_PAGE}&page=1`, { token })
}

export function sendPost(token: string | null, threadId: ForumId, content: string): Promise<ApiReply> {
  return apiRequest(`/forum/threads/${threadId}/posts`, { method: 'POST', token, body: { content } })
}

export function sendThread(token: string | null, subsectionId: ForumId, title: string, content: string): Promise<ApiReply> {
  return apiRequest(`/forum/subsections/${subsectionId}/threads`, { method: 'POST', token, body: { title, content } })
}

/** Likes or unlikes (the backend toggles); the reply is not read. */
export function sendLike(token: string | null, postId: ForumId): Promise<number> {
  return apiSend(`/posts/${postId}/like`, { method: 'POST', token })
}
