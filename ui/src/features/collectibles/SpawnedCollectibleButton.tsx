import { backendImageUrl } from '../../lib/user'
import { spawnRarityStyle, type SpawnedCollectible } from './spawnRules'

const FLOAT_ANIMATION = 'float 2.6s ease-in-out infinite, pulse-opacity 2.2s ease-in-out infinite'

/** The tooltip of a shown collectible, e.g. "Eisdrache (legendary) – Klicken zum Einsammeln!". */
export function collectibleTooltip({ name, rarity }: { name: string; rarity: string }): string {
  return `${name} (${rarity}) – Klicken zum Einsammeln!`
}

/**
 * A shown collectible, fixed to the window at its spot above everything else. The button floats and pulses; the
 * picture inside it grows while hovered and shrinks while pressed, on top of the float.
 */
export function SpawnedCollectibleButton({ spawned, disabled, onClaim }: {
  spawned: SpawnedCollectible
  disabled: boolean
  onClaim(): void
}) {
  const { collectible } = spawned
  const style = spawnRarityStyle(collectible.rarity)
  const tooltip = collectibleTooltip(collectible)
  return (
    <button
      type="button"
      title={tooltip}
      aria-label={tooltip}
      disabled={disabled}
      onClick={onClaim}
      data-spawn-id={spawned.spawnId}
      className="group fixed z-[9999] cursor-pointer border-0 bg-transparent p-0 select-none"
      style={{ left: `${spawned.x}%`, top: `${spawned.y}%`, filter: style.glow, animation: FLOAT_ANIMATION }}
    >
      <span className="relative block transition-transform duration-200 ease-[cubic-bezier(0.4,0,0.2,1)] group-hover:[transform:scale(1.1)] group-active:[transform:scale(0.95)]">
        {collectible.image_url !== null ? (
          <img
            src={backendImageUrl(collectible.image_url)}
            alt={collectible.name}
            draggable={false}
            className="block h-12 w-12 object-contain select-none"
          />
        ) : (
          <span aria-hidden="true" className="block text-[40px] leading-none select-none">
            {collectible.icon_emoji ?? '✨'}
          </span>
        )}
        <span
          className={`absolute -top-2 -right-3 rounded-full border px-2 py-px text-[8px] font-black tracking-[0.025em] whitespace-nowrap uppercase ${style.badge}`}
        >
          {collectible.rarity}
        </span>
      </span>
    </button>
  )
}
