import { defineConfig } from "vitest/config";

// The views are written against React's API and rendered by Preact through its compatibility
// layer: every import of React, whether ours or a library's, resolves to it, in the build and in
// the unit tests alike, so what the tests render is what ships.
const renderer = [
  { find: /^react$/, replacement: "preact/compat" },
  { find: /^react\/jsx-runtime$/, replacement: "preact/compat/jsx-runtime" },
  { find: /^react\/jsx-dev-runtime$/, replacement: "preact/compat/jsx-dev-runtime" },
  { find: /^react-dom$/, replacement: "preact/compat" },
  { find: /^react-dom\/client$/, replacement: "preact/compat/client" },
  { find: /^react-dom\/test-utils$/, replacement: "preact/test-utils" },
];

// The shell embeds exactly what this build writes: the page, the entry chunk, the
// schema-library chunk, the lazily loaded native-adapter chunk, the chunks of the views
// loaded when their tab is first opened, one stylesheet and a source map for each script.
export default defineConfig({
  base: "/",
  esbuild: { jsx: "automatic" },
  resolve: { alias: renderer },
  server: { host: "127.0.0.1", port: 5183, strictPort: true },
  build: {
    outDir: "../shell/dist",
    emptyOutDir: true,
    sourcemap: true,
    target: "es2022",
    // The shell's engine is WebKitGTK 2.50, the WebKit of Safari 26: the CSS minifier adds the
    // prefixes it still needs (it honours only -webkit-user-select, for one).
    cssTarget: ["safari26"],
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
          // The store server's contract goes with the schema library: the page and the native
          // adapter both use it, and left alone it would be pulled into the adapter's chunk,
          // which the page would then load at start even outside the shell.
          if (id.includes("/node_modules/zod/") || id.includes("/src/platform/contract/")) return "schemas";
          if (id.includes("/src/platform/native/")) return "native";
          return undefined;
        },
      },
    },
  },
  test: {
    environment: "node",
    // A busy machine (the end-to-end tests and builds that run beside these) can stretch a view
    // test well past Vitest's 5 s default; the limit only has to catch a test that hangs.
    testTimeout: 30000,
    // The stylesheet's own tests read its text.
    css: { include: [/\/src\/styles\/app\.css/] },
    // jsdom's dialog element lacks showModal and close; the testing library's waits allow a busy machine.
    setupFiles: ["src/testing/dialog-shim.ts", "src/testing/wait-limits.ts"],
    include: ["src/**/*.test.ts", "src/**/*.test.tsx", "tests/**/*.test.ts"],
    // Node would load these libraries itself and so reach React: transformed here, their imports
    // of React meet the alias above. The testing library's package entry is CommonJS, whose
    // require calls no alias reaches, so its ES module build is named instead.
    alias: [{ find: /^@testing-library\/react$/, replacement: "@testing-library/react/dist/@testing-library/react.esm.js" }],
    server: { deps: { inline: [/\/node_modules\/@testing-library\/react\//] } },
  },
});
