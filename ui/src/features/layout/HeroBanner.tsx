import { heroBackgroundUrl, wordmarkUrl } from '../../assets'

const SIDE_NAME = 'text-[11px] font-medium tracking-[5px] whitespace-nowrap uppercase'

/** The art under the title bar: background, the word-mark and the two games' names. */
export function HeroBanner() {
  return (
    <div className="relative flex h-[340px] items-center justify-center overflow-hidden">
      <div
        aria-hidden="true"
        className="absolute inset-0 bg-cover bg-[position:50%_25%]"
        style={{ backgroundImage: `url(${heroBackgroundUrl})` }}
      />
      <div
        aria-hidden="true"
        className="absolute inset-0 bg-[linear-gradient(to_right,rgba(0,0,0,0.7),transparent,rgba(0,0,0,0.7))]"
      />
      <div
        aria-hidden="true"
        className="absolute inset-0 bg-[linear-gradient(to_top,rgba(10,10,13,0.95),transparent_50%)]"
      />
      <div className="relative flex translate-y-4 flex-col items-center gap-6">
        <img
          src={wordmarkUrl}
          alt="QUINTARA"
          draggable={false}
          className="w-[800px] max-w-none drop-shadow-[0_0_30px_rgba(74,222,128,0.15)]"
        />
        <div className="flex w-[500px] items-center gap-4">
          <div className="h-px flex-1 bg-[linear-gradient(to_right,transparent,#c8a030)]" />
          <span className={`${SIDE_NAME} text-[#a07828]`}>Mists of Pandaria</span>
          <span className="text-[14px] font-bold text-[#d0d0d0]">×</span>
          <span className={`${SIDE_NAME} text-[#4ade80]`}>Legion</span>
          <div className="h-px flex-1 bg-[linear-gradient(to_right,#c8a030,transparent)]" />
        </div>
      </div>
    </div>
  )
}
