// Deployment settings, compiled in at build time. Empty values count as unset.

function setting(value: string | undefined, fallback: string): string {
  return value !== undefined && value !== '' ? value : fallback
}

function origin(value: string | undefined, fallback: string): string {
  return setting(value, fallback).replace(/\/+$/, '')
}

export const BACKEND_ORIGIN = origin(import.meta.env.QH_BACKEND_ORIGIN, 'https://api.quintara.example')
export const SITE_ORIGIN = origin(import.meta.env.QH_SITE_ORIGIN, 'https://quintara.example')
export const FILES_ORIGIN = origin(import.meta.env.QH_FILES_ORIGIN, 'https://files.quintara.example')
export const APP_VERSION = setting(import.meta.env.QH_VERSION, '1.0.3')

/** Base address of the community backend's JSON API. */
export const API_BASE = `${BACKEND_ORIGIN}/api`
