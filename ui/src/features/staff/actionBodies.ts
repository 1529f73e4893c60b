// The bodies of the in-game actions, built from the dialog's fields: texts without leading and trailing blanks,
// and the items left out when there are none.
import type { MailBody, TeleportBody } from './useGmActions'

export interface TeleportFields {
  target: string
  reason: string
}

export interface MailFields {
  subject: string
  message: string
  items: string
  reason: string
}

export const teleportReady = (fields: TeleportFields): boolean => fields.target.trim() !== '' && fields.reason.trim() !== ''

export const mailReady = (fields: MailFields): boolean =>
  fields.subject.trim() !== '' && fields.message.trim() !== '' && fields.reason.trim() !== ''

export function teleportBody(realm: string, character: string, fields: TeleportFields): TeleportBody {
  return { realm, character, location: fields.target.trim(), reason: fields.reason.trim() }
}

export function mailBody(realm: string, character: string, fields: MailFields): MailBody {
  const items = fields.items.trim()
  return {
    realm,
    character,
    subject: fields.subject.trim(),
    message: fields.message.trim(),
    ...(items === '' ? {} : { items }),
    reason: fields.reason.trim(),
  }
}
