// The root of the front end: the hooks every screen shares, the choice between the sign-in screens and the portal,
// and the portal's layout with its dialogs.
import { useCallback, useLayoutEffect, useRef, useState } from 'react'
import { logFailure } from './api'
import { useDashboard } from './features/account'
import { AchievementsPage } from './features/achievements'
import { LoginScreen, RegisterScreen, useAuth } from './features/auth'
import { CollectibleSpawner } from './features/collectibles'
import { EventsPage, useSiteEvent } from './features/events'
import { ForumPage, useForum } from './features/forum'
import {
  DownloadDialog,
  downloadPercent,
  LaunchBar,
  ResumeNotice,
  SettingsDialog,
  storeClientPath,
  useClientDownload,
  useServerStatus,
  type ClientKey,
} from './features/launcher'
import { HeroBanner, TitleBar, useRoomBelow, UserBar, type ActiveNav } from './features/layout'
import { NewsPanel, useNews } from './features/news'
import { useSupportNotifications } from './features/notifications'
import { chooseScreen, type AuthView } from './features/shell'
import { useShoutbox } from './features/shoutbox'
import { GmPanel } from './features/staff'
import { SupportPage } from './features/support'
import { UpdateBanner, useUpdater } from './features/updater'
import { useVote, VotePage } from './features/vote'

/** The main area's own bottom padding (py-4). */
const MAIN_PADDING_PX = 16

export default function App() {
  // The shared hooks, created once whether signed in or not. Their order is fixed.
  const { realms } = useServerStatus()
  const news = useNews()
  const auth = useAuth()
  const update = useUpdater()
  const { dashboard } = useDashboard(auth.token)
  const vote = useVote(auth.token)
  const shoutbox = useShoutbox(auth.token)
  const forum = useForum(auth.token)
  const siteEvent = useSiteEvent(auth.token)
  const [activeNav, setActiveNav] = useState<ActiveNav>('Spiele')
  const support = useSupportNotifications(auth.token, auth.user, activeNav)
  const download = useClientDownload()

  const [authView, setAuthView] = useState<AuthView>('login')
  const [settingsOpen, setSettingsOpen] = useState(false)
  const [downloadOpen, setDownloadOpen] = useState(false)
  const [initialClient, setInitialClient] = useState<ClientKey | null>(null)
  const [refreshKey, setRefreshKey] = useState(0)

  const bumpRefreshKey = useCallback(() => setRefreshKey((key) => key + 1), [])

  // The main area is one scrolling element for every view: a newly chosen view starts at its top, before it is
  // painted, instead of as far down as the view before it was scrolled. Other renders leave the position alone.
  const mainRef = useRef<HTMLElement>(null)
  useLayoutEffect(() => {
    if (mainRef.current !== null) mainRef.current.scrollTop = 0
  }, [activeNav])

  // While the resume notice floats over the lower right of the main area, the area's content ends above it, so
  // that nothing at a view's bottom (a ticket's reply bar) lies under the notice.
  const showResumeNotice = download.pendingResume !== null && !download.running && !downloadOpen
  const inPortal = auth.ready && chooseScreen(auth.token, authView) === 'portal'
  const noticeBox = useRef<HTMLDivElement>(null)
  const roomBelow = useRoomBelow(mainRef, noticeBox, inPortal && showResumeNotice)

  // A client was installed: remember where its executable lies, then let the launch bar look again.
  const onInstalled = useCallback(
    (client: string, path: string) => {
      storeClientPath(client, path).then(bumpRefreshKey, (error: unknown) =>
        logFailure('Client path save failed:', error),
      )
    },
    [bumpRefreshKey],
  )

  const openDownload = useCallback((client: ClientKey | null) => {
    setInitialClient(client)
    setDownloadOpen(true)
  }, [])

  // Until the stored token has been read, nothing is chosen yet.
  if (!auth.ready) return <div className="h-full w-full bg-[#0a0a0d]" />

  const screen = chooseScreen(auth.token, authView)
  if (screen === 'register') {
    return (
      <RegisterScreen
        onRegister={auth.register}
        onBack={() => setAuthView('login')}
        loading={auth.loading}
        error={auth.error}
      />
    )
  }
  if (screen === 'login') {
    return (
      <LoginScreen
        onLogin={auth.login}
        onRegister={() => setAuthView('register')}
        loading={auth.loading}
        error={auth.error}
      />
    )
  }

  // The view of the main area for the current navigation key; keys without a page of their own show the news.
  // Called as a function (not mounted as a component of its own), so a view keeps its state across renders.
  const currentView = () => {
    switch (activeNav) {
      case 'Vote':
        return (
          <VotePage
            sites={vote.sites}
            streak={vote.streak}
            claiming={vote.claiming}
            claimResult={vote.claimResult}
            onClaim={vote.claimVote}
          />
        )
      case 'Community':
        return <ForumPage forum={forum} />
      case 'Events':
        return <EventsPage token={auth.token} />
      case 'GM Panel':
        // The view survives a sign-out, so a player can land here: the panel itself says "Kein Zugriff.".
        return <GmPanel token={auth.token} user={auth.user} />
      case 'Support':
        return <SupportPage token={auth.token} user={auth.user} />
      case 'Achievements':
        return <AchievementsPage token={auth.token} user={auth.user} />
      default:
        return <NewsPanel news={news.news} loading={news.loading} />
    }
  }

  return (
    <div className="flex h-full w-full flex-col overflow-hidden bg-[#0a0a0d] select-none">
      {settingsOpen && <SettingsDialog onClose={() => setSettingsOpen(false)} onSaved={bumpRefreshKey} />}
      {downloadOpen && (
        <DownloadDialog
          initialClient={initialClient}
          progress={download.progress}
          error={download.error}
          running={download.running}
          speedBps={download.speedBps}
          job={download.job}
          startDownload={download.startDownload}
          cancelDownload={download.cancelDownload}
          onClose={() => setDownloadOpen(false)}
          onMinimize={() => setDownloadOpen(false)}
          onInstalled={onInstalled}
        />
      )}
      {showResumeNotice && download.pendingResume !== null && (
        <div ref={noticeBox} className="contents">
          <ResumeNotice
            job={download.pendingResume}
            resumePending={download.resumePending}
            dismissPending={download.dismissPending}
            onOpenDialog={() => setDownloadOpen(true)}
            onInstalled={onInstalled}
          />
        </div>
      )}

      {/* The update strip, in the flow above the header. */}
      {(update.updateAvailable || update.downloading) && (
        <UpdateBanner
          updateInfo={update.updateInfo}
          downloading={update.downloading}
          progress={update.progress}
          installError={update.installError}
          onInstall={() => void update.installUpdate()}
        />
      )}
      <header className="relative shrink-0">
        <HeroBanner />
        <div className="absolute inset-x-0 top-0 z-10">
          <TitleBar
            activeNav={activeNav}
            setActiveNav={setActiveNav}
            onOpenSettings={() => setSettingsOpen(true)}
            voteCount={vote.availableCount}
            user={auth.user}
          />
        </div>
      </header>

      <UserBar
        activeItem={activeNav}
        setActiveItem={setActiveNav}
        user={auth.user}
        dashboard={dashboard}
        onLogout={() => void auth.logout()}
        shoutMessages={shoutbox.messages}
        shoutSending={shoutbox.sending}
        shoutError={shoutbox.error}
        onShoutSend={shoutbox.sendMessage}
        onShoutDelete={shoutbox.deleteMessage}
        siteEvent={siteEvent.event}
        nextEvent={siteEvent.nextEvent}
        siteEventMe={siteEvent.me}
        onRedeemEvent={siteEvent.redeem}
        supportUnread={support.unreadCount}
        supportActivity={support.recentActivity}
      />

      {/* The current view. */}
      <main
        ref={mainRef}
        data-view={activeNav}
        className="flex min-h-0 flex-1 flex-col gap-5 overflow-y-auto px-5 py-4"
        style={roomBelow === null ? undefined : { paddingBottom: Math.max(MAIN_PADDING_PX, roomBelow) }}
      >
        {currentView()}
      </main>

      {/* The footer: the launch bar. The collectible overlay follows it. */}
      <LaunchBar
        realms={realms}
        onOpenSettings={() => setSettingsOpen(true)}
        onOpenDownload={openDownload}
        downloadRunning={download.running}
        downloadPct={downloadPercent(download.progress)}
        refreshKey={refreshKey}
        checkStatus={update.checkStatus}
      />
      <CollectibleSpawner token={auth.token} />
    </div>
  )
}
