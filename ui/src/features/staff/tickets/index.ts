// The staff ticket view: the "Tickets" tab of the staff panel.
export { StaffTicketsView } from './StaffTicketsView'
export type { StaffTicketsViewProps } from './StaffTicketsView'
