export default function App() {
  return (
    <div className="flex h-full w-full items-center justify-center bg-[#0a0a0d] text-[#ddd]">
      <h1 className="text-2xl font-bold uppercase tracking-[3px] text-[#c8a030]">Quintara Hub</h1>
    </div>
  )
}
