import { defineConfig } from "vitest/config";

// The shell embeds exactly what this build writes: the page, the entry chunk, the
// schema-library chunk, the lazily loaded native-adapter chunk, the chunks of the views
// loaded when their tab is first opened, one stylesheet and a source map for each script.
export default defineConfig({
  base: "/",
  esbuild: { jsx: "automatic" },
  server: { host: "127.0.0.1", port: 5183, strictPort: true },
  build: {
    outDir: "../shell/dist",
    emptyOutDir: true,
    sourcemap: true,
    target: "es2022",
    assetsInlineLimit: 0,
    rollupOptions: {
      // React Query's "use client" markers and zod's comment placement are harmless in a
      // client-only bundle; everything else is still reported.
      onwarn(warning, warn) {
        if (warning.code === "MODULE_LEVEL_DIRECTIVE") return;
        if (warning.code === "INVALID_ANNOTATION" && warning.id?.includes("/node_modules/zod/")) return;
        warn(warning);
      },
      output: {
        manualChunks(id) {
          if (id.includes("/node_modules/zod/")) return "schemas";
          if (id.includes("/src/platform/native/")) return "native";
          return undefined;
        },
      },
    },
  },
  test: {
    environment: "node",
    // The stylesheet's own tests read its text.
    css: { include: [/\/src\/styles\/app\.css/] },
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "tests/**/*.test.ts"],
  },
});
