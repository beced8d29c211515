// Build and dev-server settings.
//
// The window shell embeds exactly eight files: index.html, one script, one
// style sheet and the five Geist subsets. The output names below keep them
// predictable; scripts/check-dist.mjs fails the build if anything else
// appears. VELLAMIR_UI_OUT_DIR lets the CMake build write into its own
// build directory so that several build trees never race on ui/dist.
//
// `npm run dev` with VELLAMIR_BRIDGE_URL set (the line the test bridge
// prints) proxies /api to that bridge, adding its token and presenting the
// bridge's own origin, so the dev server talks to the real core.
import { defineConfig, type ProxyOptions } from 'vite'
import react from '@vitejs/plugin-react'
import tailwindcss from '@tailwindcss/vite'
import path from 'node:path'

const outDir = process.env.VELLAMIR_UI_OUT_DIR
  ? path.resolve(process.env.VELLAMIR_UI_OUT_DIR)
  : path.resolve(import.meta.dirname, 'dist')

function bridgeProxy(): Record<string, ProxyOptions> | undefined {
  const raw = process.env.VELLAMIR_BRIDGE_URL
  if (!raw) return undefined
  const url = new URL(raw)
  const token = url.searchParams.get('token') ?? ''
  return {
    '/api': {
      target: url.origin,
      changeOrigin: true,
      configure(proxy) {
        proxy.on('proxyReq', (req) => {
          req.setHeader('X-Vellamir-Token', token)
          if (req.getHeader('origin')) req.setHeader('origin', url.origin)
        })
      },
    },
  }
}

export default defineConfig({
  root: import.meta.dirname,
  plugins: [react(), tailwindcss()],
  build: {
    outDir,
    emptyOutDir: true,
    target: 'es2020',
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    // Fonts are always separate files; anything else small is inlined.
    assetsInlineLimit: (file) => (file.endsWith('.woff2') ? false : undefined),
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: 'assets/index-[hash].js',
        assetFileNames: (info) => {
          const name = info.names?.[0] ?? ''
          if (name.endsWith('.css')) return 'assets/index-[hash][extname]'
          return 'assets/[name]-[hash][extname]'
        },
        // One bundle: no lazily loaded chunks.
        codeSplitting: false,
      },
    },
  },
  server: {
    proxy: bridgeProxy(),
  },
})
