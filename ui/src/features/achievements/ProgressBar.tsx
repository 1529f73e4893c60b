import { progressPercent } from './progress'

export interface ProgressBarProps {
  value: number
  max: number
}

/** A thin track filled from the left to value / max (whole percent, at most full). */
export function ProgressBar({ value, max }: ProgressBarProps) {
  const percent = progressPercent(value, max)
  return (
    <div
      role="progressbar"
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent}
      className="h-[5px] w-full overflow-hidden rounded-full bg-[#1a1a22]"
    >
      <div className="h-full bg-[#4ade80]" style={{ width: `${percent}%` }} />
    </div>
  )
}
