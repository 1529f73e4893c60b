// The root of the front end: the hooks every screen shares, the choice between the sign-in screens and the portal,
// and the portal's layout with its dialogs.
import { useCallback, useState } from 'react'
import { logFailure } from './api'
import { useDashboard } from './features/account'
import { LoginScreen, RegisterScreen, useAuth } from './features/auth'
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
import { HeroBanner, TitleBar, UserBar, type ActiveNav } from './features/layout'
import { chooseScreen, type AuthView } from './features/shell'
import { UpdateBanner, useUpdater } from './features/updater'

export default function App() {
  // The shared hooks, created once whether signed in or not. Their order is fixed.
  const { realms } = useServerStatus()
  const auth = useAuth()
  const update = useUpdater()
  const { dashboard } = useDashboard(auth.token)
  const download = useClientDownload()

  const [activeNav, setActiveNav] = useState<ActiveNav>('Spiele')
  const [authView, setAuthView] = useState<AuthView>('login')
  const [settingsOpen, setSettingsOpen] = useState(false)
  const [downloadOpen, setDownloadOpen] = useState(false)
  const [initialClient, setInitialClient] = useState<ClientKey | null>(null)
  const [refreshKey, setRefreshKey] = useState(0)

  const bumpRefreshKey = useCallback(() => setRefreshKey((key) => key + 1), [])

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

  const showResumeNotice = download.pendingResume !== null && !download.running && !downloadOpen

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
        <ResumeNotice
          job={download.pendingResume}
          resumePending={download.resumePending}
          dismissPending={download.dismissPending}
          onOpenDialog={() => setDownloadOpen(true)}
          onInstalled={onInstalled}
        />
      )}

      {/* The update strip, in the flow above the header. */}
      {(update.updateAvailable || update.downloading) && (
        <UpdateBanner
          updateInfo={update.updateInfo}
          downloading={update.downloading}
          progress={update.progress}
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
      />

      {/* The current view. */}
      <main data-view={activeNav} className="flex min-h-0 flex-1 flex-col gap-5 overflow-y-auto px-5 py-4" />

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
    </div>
  )
}
