/** The arrow under a tooltip or popover box: an 8 px square turned by 45 degrees, half hidden under the box. */
export function PopoverArrow() {
  return (
    <span
      aria-hidden="true"
      className="absolute top-full left-1/2 -mt-1 h-2 w-2 -translate-x-1/2 rotate-45 border-r border-b border-[#2a2a35] bg-[#0d0d10]"
    />
  )
}
