import { useState } from 'react'
import { backendImageUrl } from '../../lib/user'

/** The sender's 24 px circle: the picture, else the name's first character in capitals, else empty. */
export function ShoutAvatar({ path, name }: { path: string | null; name: string | null }) {
  const [broken, setBroken] = useState<string | null>(null)
  const showPicture = path !== null && broken !== path
  const first = name === null ? undefined : [...name][0]
  return (
    <span
      data-testid="shout-avatar"
      className="flex h-6 w-6 shrink-0 items-center justify-center overflow-hidden rounded-full border border-[#2a2a35] bg-[#1a1a22]"
    >
      {showPicture ? (
        <img src={backendImageUrl(path)} alt="" className="h-full w-full object-cover" onError={() => setBroken(path)} />
      ) : (
        first !== undefined && <span className="text-[8px] font-bold text-[#4ade80]">{first.toUpperCase()}</span>
      )}
    </span>
  )
}
