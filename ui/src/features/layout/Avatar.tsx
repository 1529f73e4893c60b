import { useState } from 'react'
import { backendImageUrl } from '../../lib/user'

/** A round avatar: the picture when there is one (and it loads), else the name's first character, else "?". */
export function Avatar({ path, name, size }: { path: string | null; name: string | null; size: 30 | 36 }) {
  const [broken, setBroken] = useState<string | null>(null)
  const showPicture = path !== null && broken !== path
  const initial = name !== null ? [...name][0].toUpperCase() : '?'
  return (
    <span
      className={`flex shrink-0 items-center justify-center overflow-hidden rounded-full border border-[#2a5a18] bg-[#1a3a10] ${
        size === 30 ? 'h-[30px] w-[30px]' : 'h-9 w-9'
      }`}
    >
      {showPicture ? (
        <img src={backendImageUrl(path)} alt="" className="h-full w-full object-cover" onError={() => setBroken(path)} />
      ) : (
        <span className="text-[11px] font-bold text-[#4ade80]">{initial}</span>
      )}
    </span>
  )
}
