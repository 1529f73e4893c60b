/** The red box in which a screen shows a failure text. */
export function ErrorBox({ children }: { children: string }) {
  return (
    <div
      role="alert"
      className="rounded-lg border border-[#b91c1c]/50 bg-[#7f1d1d]/30 px-4 py-3 text-[12px] text-[#f87171]"
    >
      {children}
    </div>
  )
}
