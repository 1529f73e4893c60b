const TICKET_TIME = new Intl.DateTimeFormat('de-DE', { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit' })

/** A ticket or message time in local time without the year ("05.03., 08:07"); empty when missing or no date. */
export function formatTicketTime(time: string | null | undefined): string {
  if (time === null || time === undefined || time === '') return ''
  const date = new Date(time)
  return Number.isNaN(date.getTime()) ? '' : TICKET_TIME.format(date)
}
